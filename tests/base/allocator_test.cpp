// The heap a program starts with: its top is advised for huge pages where the
// system has them, and memory taken from it afterwards lies there.
#include "base/allocator.h"

#include <QFile>
#include <QRegularExpression>
#include <cstdint>
#include <gtest/gtest.h>

namespace {
// The flags of the mapping holding `address`, from /proc/self/smaps.
QString flagsAt(const void *address) {
  QFile smaps(QStringLiteral("/proc/self/smaps"));
  if (!smaps.open(QIODevice::ReadOnly)) return {};
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  bool inside = false;
  static const QRegularExpression range(QStringLiteral("^([0-9a-f]+)-([0-9a-f]+) "));
  for (const QByteArray &line : smaps.readAll().split('\n')) {
    const auto m = range.match(QString::fromLatin1(line));
    if (m.hasMatch()) inside = m.captured(1).toULongLong(nullptr, 16) <= at && at < m.captured(2).toULongLong(nullptr, 16);
    else if (inside && line.startsWith("VmFlags:")) return QString::fromLatin1(line.mid(8)).trimmed();
  }
  return {};
}
}  // namespace

TEST(Allocator, TheHeapsTopIsAdvisedForHugePages) {
  if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
    GTEST_SKIP() << "no huge pages here";
  allocator::keepFreedMemory();
  void *block = std::malloc(8 << 20);
  ASSERT_TRUE(block);
  // The block's middle lies in a mapping marked for huge pages ("hg").
  const QString flags = flagsAt(static_cast<char *>(block) + (4 << 20));
  std::free(block);
  EXPECT_TRUE(flags.split(QLatin1Char(' ')).contains(QStringLiteral("hg"))) << flags.toStdString();
}
