/*
 * Sizes a line edit by character count: the text width comes from the current font, the style adds
 * its frame, and the height stays the one QLineEdit asks for.
 */
#include "app/tag_entry.hpp"

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>

namespace sorvane {

namespace {

// QLineEdit keeps a fixed inner margin of this many pixels on each side of its text.
constexpr int LINE_EDIT_TEXT_MARGIN = 2;

}  // namespace

TagEntry::TagEntry(int width_chars, QWidget* parent)
    : QLineEdit(parent), width_chars_(width_chars) {}

QSize TagEntry::sizeHint() const {
  // The style may change the font when it polishes the widget, so this comes before font() is
  // read.
  ensurePolished();
  const QFontMetrics metrics(font());
  const QMargins text_margins = textMargins();
  // With a "0" 9 pixels wide, width_chars_ 10 and no text margins: 9 * 10 + 2 * 2 = 94, before the
  // frame.
  const int text_width = metrics.horizontalAdvance(QLatin1Char('0')) * width_chars_ +
                         2 * LINE_EDIT_TEXT_MARGIN + text_margins.left() + text_margins.right();
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QSize base = QLineEdit::sizeHint();
  const QSize framed = style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                 QSize(text_width, base.height()), this);
  return {framed.width(), base.height()};
}

QSize TagEntry::minimumSizeHint() const { return sizeHint(); }

}  // namespace sorvane
