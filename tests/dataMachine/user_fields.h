// The signed-in user's fields (the sync switch, the phone, the user id) set
// as the program sets them: stored in the preferences, then read back into
// the store's user map.
#pragma once
#include "dataMachine/machine.h"
#include "dataMachine/note_services.h"

inline void setUserFields(NoteMachine &m, const QVariantMap &fields) {
  QVariantMap user = NoteServices::of(m).account().userInfo();
  for (auto it = fields.cbegin(); it != fields.cend(); ++it) user.insert(it.key(), it.value());
  NoteServices::of(m).account().setUserInfo(user);
  NoteServices::of(m).account().getUserFromLocal();
}
