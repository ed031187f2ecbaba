/*
 * Builds the support picture and the mail line as a small widget whose order the caller picks. The
 * picture comes from the compiled-in resources, which are registered on the first call.
 */
#include "pages/support_contact.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

// Q_INIT_RESOURCE may not stand inside a namespace.
static void initSupportResources() { Q_INIT_RESOURCE(pages_resources); }

namespace support_contact {

QWidget *content(const QString &mail, Order order) {
  // A static local is initialised once, so later calls skip the registration.
  static const bool registered = (initSupportResources(), true);
  Q_UNUSED(registered)
  auto *box = new QWidget;
  auto *layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *text = new QLabel(QStringLiteral("您也可以邮件至:") + mail, box);
  text->setObjectName(QStringLiteral("dialogText"));
  // Plain text keeps characters in the address from being read as markup.
  text->setTextFormat(Qt::PlainText);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto *picture = new QLabel(box);
  picture->setObjectName(QStringLiteral("supportPicture"));
  picture->setPixmap(QPixmap(QStringLiteral(":/assets/images/support.png")));
  picture->setAlignment(Qt::AlignCenter);
  if (order == Order::mailFirst) {
    layout->addWidget(text);
    layout->addWidget(picture);
  } else {
    layout->addWidget(picture);
    layout->addWidget(text);
  }
  return box;
}

}  // namespace support_contact
