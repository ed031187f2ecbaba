/*
 * Defines the notifier's logging category, which passes warnings and above by default.
 */
#include "base/notifier.h"

Q_LOGGING_CATEGORY(lcNotifier, "base.notifier", QtWarningMsg)
