#include "media_blocks/media_player.h"
