// The content of the support dialog: the support picture and the line
// "您也可以邮件至:" with the support mail, in either order. The settings page
// and the account page show it in a single-choice dialog without choices.
#pragma once
#include <QString>

class QWidget;

namespace support_contact {

enum class Order { mailFirst, pictureFirst };

// A new parentless widget; the dialog that shows it takes it over. The
// picture is the label named "supportPicture", the mail line "dialogText".
QWidget *content(const QString &mail, Order order);

}  // namespace support_contact
