#pragma once

#include <QLineEdit>
#include <QSize>

namespace sorvane {

// A single-line entry whose preferred width holds a given number of average
// characters (the width of "0" in its font), plus its frame and margins.
class TagEntry : public QLineEdit {
 public:
  explicit TagEntry(int width_chars, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  int width_chars_;
};

}  // namespace sorvane
