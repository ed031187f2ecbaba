/*
 * Asks for a tag through the dialog service and hands a non-empty answer to the store.
 */
#include "note_page/tag_dialog.h"

#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/toast.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcTagDialog, "note_page.tag_dialog", QtWarningMsg)

void TagDialog::open(DialogService &dialogs, ToastService *toasts, NoteMachine *store, const ConstEntityPtr &note,
                     const QObject *owner) {
  // The answer comes later, when the store may be gone; the guarded pointer then makes "确定" do
  // nothing.
  QPointer<NoteMachine> keptStore(store);
  dialogs.input(
      QStringLiteral("请输入标签"), QStringLiteral("请输入标签文本"), QString(), owner,
      [toasts, keptStore, note](std::optional<QString> text) {
        if (!text) {
          if (toasts) toasts->warning(QStringLiteral("取消"));
          return;
        }
        if (keptStore) guarded(lcTagDialog, "tag", [&] { submit(keptStore, note, *text); });
      },
      {.maxLength = kMaxLength});
}

void TagDialog::submit(NoteMachine *store, const ConstEntityPtr &note, const QString &tag) {
  if (tag.isEmpty() || !store) return;
  // Cuts again although the input has the same limit, because submit is public and can be called
  // without the dialog.
  store->tagNote(note, tag.left(kMaxLength));
}
