// The controller's log category and the guarded runner its timers use.
#pragma once
#include "base/guarded.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcEditor)
