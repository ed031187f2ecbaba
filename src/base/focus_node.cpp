#include "base/focus_node.h"
