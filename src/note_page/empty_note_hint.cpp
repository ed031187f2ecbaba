/*
 * Shows three lines of rich text whose links come back as Link values. refresh() writes each link
 * with the name from hrefOf(); a click returns that name through the label, linkOf() turns it into
 * a Link again, and the widget emits it. refresh() remembers its last input and redoes only what a
 * change calls for, while fit() stacks the lines and sizes the widget.
 */
#include "note_page/empty_note_hint.h"

#include "base/connect_guarded.h"

#include <QLabel>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHint, "note_page.hint", QtWarningMsg)

namespace {
struct LinkName {
  EmptyNoteHint::Link link;
  const char *href;
};
// Both lookups read this one table, so a name must stay unique. A Link without an entry would get
// an empty href, which linkOf() does not find.
constexpr LinkName kLinks[] = {
    {EmptyNoteHint::Link::insertPanel, "insertPanel"}, {EmptyNoteHint::Link::newChild, "newChild"},
    {EmptyNoteHint::Link::paint, "paint"},             {EmptyNoteHint::Link::mind, "mind"},
    {EmptyNoteHint::Link::flow, "flow"},               {EmptyNoteHint::Link::ai, "ai"},
    {EmptyNoteHint::Link::record, "record"},           {EmptyNoteHint::Link::pdf, "pdf"},
};

QString rgba(const QColor &c) {
  // The alpha is written as a fraction: 138 of 255 becomes about 0.54.
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}
}  // namespace

std::optional<EmptyNoteHint::Link> EmptyNoteHint::linkOf(const QString &href) {
  for (const LinkName &l : kLinks)
    if (href == QLatin1String(l.href)) return l.link;
  return std::nullopt;
}

QString EmptyNoteHint::hrefOf(Link link) {
  for (const LinkName &l : kLinks)
    if (l.link == link) return QLatin1String(l.href);
  return {};
}

EmptyNoteHint::EmptyNoteHint(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("emptyNoteHint"));
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  for (int i = 0; i < 3; ++i) {
    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("hintLine%1").arg(i + 1));
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The hrefs are plain names, not addresses, so the label must report a click through
    // linkActivated instead of opening it.
    label->setOpenExternalLinks(false);
    label->setWordWrap(true);
    label->setFocusPolicy(Qt::NoFocus);
    label->setAttribute(Qt::WA_TranslucentBackground);
    connectGuarded(label, &QLabel::linkActivated, this, lcHint, "hint link", [this](const QString &href) {
      // An href that is not in the table gives no value and is dropped without a signal.
      if (const auto link = linkOf(href)) emit linkActivated(*link);
    });
    lines_[i] = label;
  }
}

void EmptyNoteHint::refresh(const QString &tipText, int visibleWidth, const QColor &text, const QColor &link,
                            const QFont &font) {
  // New text or colours need the HTML built again; a new font or width needs only the layout in
  // fit().
  const bool textChanged = tipText != tip_ || text != text_ || link != link_;
  if (textChanged) {
    tip_ = tipText;
    text_ = text;
    link_ = link;
    auto plain = [](const QString &s) { return s.toHtmlEscaped(); };
    auto a = [&](Link l, const QString &caption) {
      // This form of arg() fills the three places in one pass, so a "%1" inside the caption stays
      // as it is. Escaping keeps markup characters in the tip from being read as HTML.
      return QStringLiteral("<a href=\"%1\" style=\"color:%2;text-decoration:none\">%3</a>")
          .arg(hrefOf(l), rgba(link_), caption.toHtmlEscaped());
    };
    // pre-wrap keeps the spaces at the ends of the captions, which HTML would otherwise collapse,
    // and still lets the lines wrap.
    const QString open = QStringLiteral("<span style=\"white-space:pre-wrap;color:%1\">").arg(rgba(text_));
    const QString close = QStringLiteral("</span>");
    lines_[0]->setText(open + a(Link::insertPanel, tip_ + QStringLiteral("+/")) +
                       plain(QStringLiteral(" 打开/关闭插入面板、查看快捷键提示")) + close);
    lines_[1]->setText(open + plain(QStringLiteral("每个笔记同时也是文件夹, 点击右上角更多菜单")) +
                       a(Link::newChild, QStringLiteral("+新建子笔记")) + close);
    const std::pair<Link, QString> kinds[] = {
        {Link::paint, QStringLiteral(" 手写/白板 ")},       {Link::mind, QStringLiteral(" 思维导图 ")},
        {Link::flow, QStringLiteral(" 流程图 ")},           {Link::ai, QStringLiteral(" ->AI问答(Ctrl+Y) ")},
        {Link::record, QStringLiteral(" 录音 ")},           {Link::pdf, QStringLiteral(" PDF文件 ")},
    };
    QString third = plain(QStringLiteral("文本、"));
    for (const auto &[l, caption] : kinds) {
      third += a(l, caption);
      // The separator follows each kind except pdf, so pdf has to stay the last entry.
      if (l != Link::pdf) third += plain(QStringLiteral("、"));
    }
    third += plain(QStringLiteral("等，都是笔记的一种信息形式，可以单独使用，也可多种信息形式叠加使用"));
    lines_[2]->setText(open + third + close);
  }
  const bool fontChanged = font != font_;
  if (fontChanged) {
    font_ = font;
    for (QLabel *l : lines_) l->setFont(font);
  }
  if (textChanged || fontChanged || visibleWidth != G_) {
    G_ = visibleWidth;
    fit();
  }
}

void EmptyNoteHint::fit() {
  // The lower bound of 1 keeps widths positive in a very narrow view: at 50 the first line gets 1
  // instead of -10. The second line alone has no upper limit of kTextWidth.
  const int widths[3] = {std::clamp(G_ - 60, 1, kTextWidth), std::max(1, G_ - 20), std::clamp(G_ - 20, 1, kTextWidth)};
  int y = 0, right = 1;
  for (int i = 0; i < 3; ++i) {
    const int h = lines_[i]->heightForWidth(widths[i]);
    lines_[i]->setGeometry(0, y, widths[i], h > 0 ? h : lines_[i]->sizeHint().height());
    // The gap goes between lines, not below the third, so y ends as the exact height of the
    // widget.
    y += lines_[i]->height() + (i < 2 ? kGap : 0);
    right = std::max(right, widths[i]);
  }
  resize(right, y);
}
