// The six guide notes made for an empty store: fixed ids, titles and contents,
// and the pictures they show, shipped as resources and written by the store.
#include "dataMachine/guide_notes.h"

#include "base/deployment.h"
#include "base/file.h"
#include "dataMachine/machine.h"

#include <QLoggingCategory>
#include <QResource>

Q_LOGGING_CATEGORY(lcGuides, "store.guides", QtWarningMsg)

// Q_INIT_RESOURCE may not stand inside a namespace.
static void initGuideResources() { Q_INIT_RESOURCE(guide_resources); }

namespace {
// A markdown image of a guide picture: local name, and the hosted copy when
// the deployment names an image host.
QString picture(int w, int h, const QString &name) {
  // {FILE} goes into the note text as it stands; it is not replaced by a path here.
  QString target = QStringLiteral("{FILE}/") + name;
  const QString host = Deployment::current().imageHostUrl();
  if (!host.isEmpty()) target += QStringLiteral("||") + host + QLatin1Char('/') + name;
  // With size 400 by 411 and no image host, "a.png" gives
  // "![placeholder::400x411::]({FILE}/a.png)". The target is filled in last, so a percent sign in
  // the host cannot be taken for another placeholder.
  return QStringLiteral("![placeholder::%1x%2::](%3)").arg(w).arg(h).arg(target);
}
}  // namespace

// Lists every picture the constructor's texts name. A picture added to a text must be added here
// too, under the same spelling, or writeGuidePictures() will not write it. The list is built on
// the first call and lives until the program ends, so the reference stays valid.
const QStringList &GuideNotes::pictures() {
  static const QStringList names{
      QStringLiteral("windows.png"),
      QStringLiteral("fdf918dd-fd98-446a-98ac-50e3fc3ba84b.png"),
      QStringLiteral("e395cd90-514a-4467-a1f1-7191c76a168c.png"),
      QStringLiteral("cf059fb1-5a2e-420f-9f78-edc78dce0cda.jpg"),
      QStringLiteral("whiteboard2.png"),
      QStringLiteral("mindmap2.png"),
      QStringLiteral("flowchat2.png"),
      QStringLiteral("c873c6bc-b70b-40a6-9527-446f0593c136.png"),
      QStringLiteral("5f4dd076-3648-4caf-889f-dcff9bd12cb8.png"),
  };
  return names;
}

// A guide note counts as stock while its two times are equal. Once updateTime moves away from
// createTime it no longer does, though its id is still one of the fixed ones.
bool GuideNotes::isStock(const Entity &e) const {
  return e.updateTime == e.createTime && ids_.contains(e.id);
}

void NoteMachine::writeGuidePictures() {
  // Has to come before the first QResource lookup: resources linked in from a static library are
  // not found until they are registered.
  initGuideResources();
  for (const QString &name : GuideNotes::pictures()) {
    const QString path = QStringLiteral("file/") + name;
    // A file of that name is the user's: it stays. One still queued is written once.
    if (files_->queuedRead(path) || file::checkFile(path)) continue;
    // The resource path is the prefix plus the plain file name, so a picture must be shipped under
    // the same name as it gets in the "file" folder.
    const QResource shipped(QStringLiteral(":/guide/") + name);
    // One missing picture does not stop the others; its note still names it.
    if (!shipped.isValid()) {
      qCWarning(lcGuides) << "guide picture" << name << "not written: not shipped";
      continue;
    }
    // Shipped as they are (pictures do not compress): the writer takes the
    // program's own bytes, nothing is copied.
    const QByteArray bytes = shipped.compressionAlgorithm() == QResource::NoCompression
                                 ? QByteArray::fromRawData(reinterpret_cast<const char *>(shipped.data()), shipped.size())
                                 : shipped.uncompressedData();
    // Bytes from fromRawData are borrowed, not owned. They may wait in the queue after "shipped"
    // is gone because resource data built into the program stays in memory; an unpacked picture
    // owns its bytes.
    files_->queue({.kind = PendingWrite::Kind::picture, .path = path, .bytes = bytes, .report = Report::quiet});
  }
}

// Fills three lists that share one order: position 3 is the id of fours, the text editing title
// and the "text" content. A note added, removed or moved must change in all three. The image host
// is read while the texts are built, so a later change of deployment does not reach them.
GuideNotes::GuideNotes() {
  // isStock() recognises guide notes by these ids: with a changed id, a note already stored under
  // the old one would no longer count as stock.
  ids_ = {
      QStringLiteral("11111111-1111-1111-1111-111111111111"), QStringLiteral("22222222-2222-2222-2222-222222222222"),
      QStringLiteral("33333333-3333-3333-3333-333333333333"), QStringLiteral("44444444-4444-4444-4444-444444444444"),
      QStringLiteral("55555555-5555-5555-5555-555555555555"), QStringLiteral("66666666-6666-6666-6666-666666666666"),
  };
  titles_ = {
      QStringLiteral("📁欢迎来到Korvane（柯凡文簿）"), QStringLiteral("⚠️window触控笔设置"),
      QStringLiteral("❤️界面操作说明"),                 QStringLiteral("📙文本编辑模式"),
      QStringLiteral("📗手写/思维导图/流程图"),          QStringLiteral("📘账号和云同步"),
  };

  // Adjacent literals join into one string at compile time, so each line needs its own "\n\n" to
  // end a markdown paragraph. This is the one text without a picture.
  const QString welcome = QStringLiteral(
      "**记录每一个想法，安放每一段思考。**\n\n"
      "**安全隐私**\n\n"
      "所有笔记默认保存在本机的数据文件夹中，不登录也能完整使用；开启云同步后，正文在本机逐段加密后才会上传，同步密码只保存在你的设备上。\n\n"
      "**全平台支持**\n\n"
      "电脑、手机和平板都可以使用，登录同一账号即可在多台设备之间同步笔记。\n\n"
      "**自由记录**\n\n"
      "每篇笔记都有文本、手写、思维导图和流程图四个图层，可以叠加使用，想怎么记就怎么记。\n\n"
      "**快速查找**\n\n"
      "按标题、正文、标签搜索笔记，收藏常用笔记，用多级目录整理笔记树。\n\n"
      "**简洁高效**\n\n"
      "界面干净，支持 markdown 语法和丰富的快捷键，专注于记录本身。\n\n"
      "**功能丰富**\n\n"
      "表格、图片、视频、附件、录音、代码块、导出 PDF 和图片、导入 markdown 文件，还可以向 AI 提问。\n\n"
      "**秒开秒记**\n\n"
      "打开即写，自动保存，不用担心忘记保存。\n\n");

  // The numbers are part of the text, so a step added in between means renumbering those after it.
  const QString stylus = QStringLiteral(
                             "如果触控笔在 Windows 上书写时出现延迟或误触，可以按下面的步骤调整系统设置：\n\n"
                             "  1. 打开“设置”，进入“蓝牙和其他设备”中的“笔和 Windows Ink”。\n\n"
                             "  2. 关闭“使用笔时显示视觉效果”和“按住笔时右键单击”。\n\n"
                             "  3. 在“手写”设置中关闭“在手写面板中用笔书写”，然后重新打开本程序。\n\n") +
                         picture(754, 520, QStringLiteral("windows.png")) + QStringLiteral("\n\n\n\n");

  // Describes the program in plain words, such as the limit of seven tree levels. Nothing here is
  // computed: when the interface changes, the sentence has to be changed by hand.
  const QString ui = QStringLiteral(
                         "  * 左上角的按钮可以显示或隐藏左侧栏，第二个按钮可以显示或隐藏笔记列表栏。\n\n"
                         "  * 左侧是笔记树，最多可以嵌套七层，拖动笔记可以调整位置和层级。\n\n"
                         "  * 中间一栏是快速查找栏，按更新时间列出笔记，可以按标题、正文和标签搜索。\n\n"
                         "  * 点击笔记右侧的 __更多__ 按钮，可以新建子笔记、收藏、加锁或删除。\n\n"
                         "  * 加锁的笔记需要输入访问密码才能查看。\n\n"
                         "  * 点击左侧栏上方的 _新建_ 按钮新建笔记，新笔记出现在笔记树的最后。\n\n"
                         "  * 删除的笔记会进入回收站，可以在回收站中恢复或彻底删除。\n\n"
                         "  * 收藏和标签在左侧栏中，点击即可筛选笔记列表。\n\n"
                         "  * 在设置中可以修改主题颜色、主题模式、字体和数据文件夹的位置。\n\n") +
                     picture(754, 570, QStringLiteral("fdf918dd-fd98-446a-98ac-50e3fc3ba84b.png")) +
                     QStringLiteral("\n\n\n\n");

  // Two sections, computers first and then phones and tablets, each closed by its own picture. The
  // shortcuts are literal text as well and must follow the real key bindings.
  const QString text =
      QStringLiteral("### Windows、MacOS电脑 \n\n"
                     "  * 常用快捷键：Ctrl+B 加粗，Ctrl+I 斜体，Ctrl+U 下划线，Ctrl+1 到 Ctrl+6 设置标题。\n\n"
                     "  * 按 Ctrl+/ 打开快速插入菜单，可以插入表格、图片、附件和分割线。\n\n"
                     "  * 支持 markdown 输入：输入 # 、* 、1. 、> 等符号后再按空格，即可转换为对应格式。\n\n") +
      picture(400, 400, QStringLiteral("e395cd90-514a-4467-a1f1-7191c76a168c.png")) +
      QStringLiteral("\n\n### 手机、Pad\n\n"
                     "  * 选中文字后会出现工具栏，可以设置格式、复制和剪切。\n\n"
                     "  * 点击段落左侧的加号可以插入内容。\n\n") +
      picture(400, 400, QStringLiteral("cf059fb1-5a2e-420f-9f78-edc78dce0cda.jpg")) + QStringLiteral("\n\n\n\n");

  // An introduction, then one section each for handwriting, mind map and flowchart, each followed
  // by its picture.
  const QString layers =
      QStringLiteral("每篇笔记由文本、手写、思维导图和流程图四个图层叠加而成，正在编辑的图层在最上面，其他图层在下面依然可见。\n\n"
                     "### 手写/白板模式\n\n"
                     "  * 支持钢笔、荧光笔、形状和橡皮擦，可以调整颜色和粗细。\n\n"
                     "  * 可以导入 PDF 文件作为背景，在上面批注。\n\n") +
      picture(754, 520, QStringLiteral("whiteboard2.png")) +
      QStringLiteral("\n\n### 思维导图模式\n\n"
                     "  * 按 Tab 添加子节点，按 Enter 添加同级节点。\n\n"
                     "  * 支持三种布局和三种配色，节点可以折叠和拖动。\n\n") +
      picture(754, 520, QStringLiteral("mindmap2.png")) +
      QStringLiteral("\n\n### 流程图模式\n\n"
                     "  * 从左侧图形面板拖出图形，拖动图形边缘的点即可连线。\n\n"
                     "  * 选中图形或连线后可以修改样式和文字。\n\n") +
      picture(754, 520, QStringLiteral("flowchat2.png")) + QStringLiteral("\n\n\n\n");

  // Tells the user how the sync password is used, including that it also opens locked notes. A
  // change to password handling must be reflected here.
  const QString cloud =
      QStringLiteral("### 如何开启云同步\n\n"
                     "  1. 点击左上角的头像，使用手机号或邮箱验证码登录。\n\n"
                     "  2. 进入“账号与同步”页面，设置同步密码。\n\n"
                     "  3. 打开“云同步”开关。\n\n"
                     "  4. 在其他设备上登录同一账号并输入相同的同步密码，笔记就会自动同步。\n\n") +
      picture(639, 473, QStringLiteral("c873c6bc-b70b-40a6-9527-446f0593c136.png")) +
      QStringLiteral("\n\n### \n\n"
                     "### 设置密码注意事项\n\n"
                     "  1. 同步密码用于在本机加密笔记正文，不会上传到服务器。\n\n"
                     "  2. 请牢记同步密码，忘记后已同步的笔记将无法解密。\n\n"
                     "  3. 所有设备必须使用相同的同步密码。\n\n"
                     "  4. 同步密码同时也是加锁笔记的访问密码。\n\n"
                     "  5. 修改同步密码前请先确认所有设备都已完成同步。\n\n"
                     "  6. 不要使用过于简单的密码。\n\n") +
      picture(400, 411, QStringLiteral("5f4dd076-3648-4caf-889f-dcff9bd12cb8.png")) + QStringLiteral("\n\n\n\n");

  // Same order as ids_ and titles_, which is also the order the texts are built in above.
  contents_ = {welcome, stylus, ui, text, layers, cloud};
}
