#include "mind_editor/policy/mind_policy_set.h"

MindPolicySet::MindPolicySet(QObject *parent) : LayerPolicySet(standin_body::TextMode::oneLine, parent) {}
