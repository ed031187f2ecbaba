#include "markdown/block_parser.h"

#include <stdexcept>

#include "markdown/block_syntaxes.h"
#include "markdown/util.h"
#include "utils/ecma_regex.h"

namespace markdown {

BlockParser::BlockParser(QStringList lines, Document &document, int depth)
    : lines_(std::move(lines)), document_(document), depth_(depth) {
  for (const auto &s : document_.blockSyntaxes) blockSyntaxes_.push_back(s.get());
  const auto &standard = standardBlockSyntaxes();
  blockSyntaxes_.insert(blockSyntaxes_.end(), standard.begin(), standard.end());
}

NodeList BlockParser::parseLines() {
  NodeList blocks;
  while (!isDone()) {
    for (const BlockSyntax *syntax : blockSyntaxes_) {
      if (syntax->canParse(*this)) {
        if (NodePtr block = syntax->parse(*this)) blocks.push_back(std::move(block));
        break;
      }
    }
  }
  return blocks;
}

const QString *BlockParser::peek(int linesAhead) const {
  if (linesAhead < 0)
    throw std::invalid_argument("Invalid linesAhead: " + std::to_string(linesAhead) +
                                "; must be >= 0.");
  const qsizetype i = pos_ + qsizetype(linesAhead);
  return i < lines_.size() ? &lines_.at(i) : nullptr;
}

bool BlockParser::blockEnd() {
  if (isDone()) return true;
  for (const BlockSyntax *syntax : blockSyntaxes_)
    if (syntax->canParse(*this) && syntax->canEndBlock(*this)) return true;
  return false;
}

QString BlockParser::indentNumber() const {
  if (lines_.isEmpty()) return QStringLiteral("0");
  // What indentSpace() matches, counted in place: two or more leading white-space characters
  // of a line that is valid UTF-16 (the engine refuses any other).
  const QString &line = lines_.first();
  qsizetype spaces = 0;
  while (spaces < line.size() && ecma::isSpace(line.at(spaces).unicode())) ++spaces;
  return QString::number(spaces >= 2 && isValidUtf16(line) ? spaces / 2 : 0);
}

bool BlockParser::setextLookahead() {
  // The first line after the current one that is an underline or no paragraph line is the
  // same for every line of a paragraph, so one scan serves them all.
  if (setextScanFrom_ >= 0 && setextScanFrom_ <= pos_ && pos_ < setextScanStop_)
    return setextScanHit_;
  int j = pos_ + 1;
  bool hit = false;
  for (; j < lines_.size(); ++j) {
    const QString &line = lines_.at(j);
    if (block_patterns::setext().match(line).hasMatch()) {
      hit = true;
      break;
    }
    if (!interpretableAsParagraph(line)) break;
  }
  setextScanFrom_ = pos_;
  setextScanStop_ = j;
  setextScanHit_ = hit;
  return hit;
}

}  // namespace markdown
