/*
 * Defines the default logging category for failures in guarded slots.
 */
#include "base/connect_guarded.h"

Q_LOGGING_CATEGORY(lcSlot, "base.slot", QtWarningMsg)
