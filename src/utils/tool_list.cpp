/*
 * Supplies one shared, read-only table of editing tools, built on the first request and handed out
 * by reference from then on.
 */
#include "utils/tool_list.h"

namespace tools {

const QList<ToolEntry> &toolList() {
  // A function-local static is initialised once, even when several threads make the first call
  // together, and the reference stays valid until static destruction at exit.
  static const QList<ToolEntry> list = [] {
    // All five parameters have the same type, so swapped arguments still compile: keep the order
    // type, icon, key, hint, label.
    auto e = [](const char *type, const char *icon, const char *key, const char *md, const char *name) {
      // The values fill ToolEntry by position, so reordering its fields means reordering them
      // here. The icon is given as a bare file name: "tab.png" becomes "assets/images/tab.png".
      // Hints and labels hold Chinese text, hence fromUtf8.
      return ToolEntry{QString::fromUtf8(type), QStringLiteral("assets/images/") + QString::fromUtf8(icon),
                       QString::fromUtf8(key), QString::fromUtf8(md), QString::fromUtf8(name)};
    };
    // Tell entries apart by type, which is unique here. Pictures repeat ("code" and "codeTxt"
    // share code.png), and so do hints ("image" and "file"). An empty hint marks a tool without a
    // markdown form, such as "emoji" or "copy".
    return QList<ToolEntry>{
        e("image", "video2.png", "Ctrl + M", "![alt](url) + 空格", "插入图片/视频"),
        e("todo", "checkbox-o.png", "Ctrl + T", "-[] + 空格", "插入代办"),
        e("file", "format-file.png", "Ctrl + N", "![alt](url) + 空格", "插入文件"),
        e("orderList", "orderlist.png", "Ctrl + Shift + 1", "1. + 空格", "有序列表"),
        e("unOrderList", "unorder.png", "Ctrl + Shift + *", "* + 空格", "无序列表"),
        e("emoji", "emoji.png", "Ctrl + J", "", "插入表情"),
        e("table", "table-head.png", "Ctrl + Shift + T", "|----|", "插入表格"),
        e("tab", "tab.png", "Tab", "", "缩进"),
        e("shiftTab", "left-tab.png", "Shift + Tab", "", "反缩进"),
        e("clear", "clear.png", "Ctrl + R", "", "清除本行样式"),
        e("blockquote", "blockquote.png", "Ctrl + Shift + >", "> + 空格", "引用"),
        e("code", "code.png", "Ctrl + Shift + C", "```+ 空格", "代码块"),
        e("tag", "hashtag.png", "Ctrl + G", "#txt# + 空格", "标签"),
        e("horizontalRule", "horizontalRule.png", "Ctrl + H", "--- + 空格", "分割线"),
        e("H1", "h1.png", "Ctrl + 1", "# + 空格", "一级标题"),
        e("H2", "h2.png", "Ctrl + 2", "## + 空格", "二级标题"),
        e("H3", "h3.png", "Ctrl + 3", "### + 空格", "三级标题"),
        e("H4", "h4.png", "Ctrl + 4", "#### + 空格", "四级标题"),
        e("H5", "h5.png", "Ctrl + 5", "##### + 空格", "五级标题"),
        e("H6", "h6.png", "Ctrl + 6", "###### + 空格", "六级标题"),
        e("copy", "copy.png", "Ctrl + D", "", "复制本行"),
        e("link", "link.png", "Ctrl + L", "[txt](url) + 空格", "超链接/笔记"),
        e("tt", "font-color.png", "Ctrl + W", "_txt_ + 空格", "高亮二"),
        e("label", "font-color.png", "Ctrl + E", "__txt__ + 空格", "高亮一"),
        e("block", "block.png", "Ctrl + B", "**txt** + 空格", "粗体"),
        e("underline", "underline.png", "Ctrl + U", "~txt~ + 空格", "下划线"),
        e("italics", "italics.png", "Ctrl + I", "*txt* + 空格", "斜体"),
        e("strikeThrough", "strikeThrough.png", "Ctrl + O", "~~txt~~ + 空格", "删除线"),
        e("codeTxt", "code.png", "Ctrl + P", "`txt` + 空格", "行内代码"),
        e("clearTxt", "eraser.png", "Ctrl + R", "", "清除文本样式"),
    };
  }();
  return list;
}

}  // namespace tools
