// TagDialog: adds a tag to the open note. The dialog service's text input
// "请输入标签" (hint "请输入标签文本", one line of at most 20 characters,
// "取消" and "确定"): "取消" shows the warning toast "取消"; "确定" with an
// empty text does nothing; with a text the tag joins the note's tags when it
// is new there (the note is written and the change reported to the web
// service) and the store's tag list in any case, and the index is written.
#pragma once
#include "dataMachine/entity_map.h"

#include <QString>

class DialogService;
class NoteMachine;
class QObject;
class ToastService;

class TagDialog {
public:
  static constexpr int kMaxLength = 20;
  // Shows the dialog for `note`; the answer is dropped once `owner` is gone.
  static void open(DialogService &dialogs, ToastService *toasts, NoteMachine *store, const ConstEntityPtr &note,
                   const QObject *owner);
  // What "确定" does with the typed text.
  static void submit(NoteMachine *store, const ConstEntityPtr &note, const QString &tag);
};
