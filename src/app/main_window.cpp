#include "app/main_window.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <functional>
#include <string>

#include "app/best_effort.hpp"
#include "app/tag_entry.hpp"
#include "app/ui_controller.hpp"
#include "core/messages.hpp"
#include "core/settings.hpp"

namespace sorvane {

namespace {

constexpr int FRAME_MARGIN = 12;
constexpr int ENTRY_WIDTH_CHARS = 30;
constexpr int FIRST_RUN_NOTICE_DELAY_MS = 200;

QString text_of(std::string_view key) { return QString::fromStdString(tr(key)); }

// A menu entry's text as it is: an '&' in a folder's name marks no shortcut key.
QString menu_text(const std::string& text) {
  return QFile::decodeName(text.c_str()).replace('&', QStringLiteral("&&"));
}

// Labels show folder names and other outside text: never as rich text.
QLabel* plain_label(const QString& text, Qt::Alignment alignment) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(alignment | Qt::AlignVCenter);
  return label;
}

// The grid rows of the form, each with the gap in pixels above it. Gaps are
// spacer rows of their own, so grid row 2*r is row r's gap and 2*r+1 its widgets.
class FormGrid {
 public:
  explicit FormGrid(QGridLayout& grid) : grid_(grid) {}

  void add(int row, int gap, QWidget* column0, QWidget* column1,
           Qt::Alignment column0_alignment = {}) {
    add_gap(row, gap);
    grid_.addWidget(column0, 2 * row + 1, 0, column0_alignment);
    grid_.addWidget(column1, 2 * row + 1, 1);
  }

  void add_column0(int row, int gap, QWidget* widget) {
    add_gap(row, gap);
    grid_.addWidget(widget, 2 * row + 1, 0);
  }

  void add_spanning(int row, int gap, QWidget* widget) {
    add_gap(row, gap);
    grid_.addWidget(widget, 2 * row + 1, 0, 1, 2);
  }

 private:
  void add_gap(int row, int gap) {
    if (row > 0) grid_.setRowMinimumHeight(2 * row, gap);
  }

  QGridLayout& grid_;
};

}  // namespace

MainWindow::MainWindow(QWidget& root, MessageBox& messagebox, DesktopShell& shell,
                       std::chrono::milliseconds preview_delay)
    : root_(root), controller_(std::make_unique<UIController>(&root, messagebox, shell)) {
  root_.setWindowTitle(text_of("app.title"));
  build_grid();
  wire_actions(preview_delay);
}

MainWindow::~MainWindow() = default;

void MainWindow::build_grid() {
  auto* outer = new QVBoxLayout(&root_);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSizeConstraint(QLayout::SetFixedSize);  // not resizable; width follows content

  auto* frame = new QFrame(&root_);
  outer->addWidget(frame);
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(FRAME_MARGIN, FRAME_MARGIN, FRAME_MARGIN, FRAME_MARGIN);
  grid->setVerticalSpacing(0);
  grid->setColumnStretch(1, 1);

  const SettingsPtr current = settings();
  const std::string client = current->client_tag.empty() ? "CLIENT" : current->client_tag;
  const std::string project = current->project_tag.empty() ? "PROJECT" : current->project_tag;

  client_entry_ = new TagEntry(ENTRY_WIDTH_CHARS);
  client_entry_->setText(QString::fromStdString(client));
  project_entry_ = new TagEntry(ENTRY_WIDTH_CHARS);
  project_entry_->setText(QString::fromStdString(project));
  beta_var_ = plain_label({}, Qt::AlignLeft);
  beta_var_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  preview_var_ = plain_label({}, Qt::AlignLeft);
  status_var_ = plain_label(text_of("ui.ready"), Qt::AlignHCenter);
  prog_ = new QProgressBar;
  prog_->setRange(0, 1);
  prog_->setValue(0);
  prog_->setTextVisible(false);
  btn_scan_ = new QPushButton(text_of("ui.scan"));
  btn_run_ = new QPushButton(text_of("ui.run"));
  btn_run_->setEnabled(false);
  btn_signup_ = new QPushButton(text_of("ui.signup"));
  btn_feedback_ = new QPushButton(text_of("ui.feedback"));
  btn_open_logs_ = new QPushButton(text_of("ui.open_logs"));
  btn_open_ingest_ = new QPushButton(text_of("ui.open_ingest"));
  btn_open_processed_ = new QPushButton(text_of("ui.open_processed"));
  btn_check_ = new QPushButton(text_of("ui.check_project"));
  btn_mirrors_ = new QPushButton;
  mirrors_menu_ = new QMenu(btn_mirrors_);
  btn_mirrors_->setMenu(mirrors_menu_);

  // Enter presses the focused button, as Space does.
  for (QPushButton* button : {btn_scan_, btn_run_, btn_signup_, btn_feedback_, btn_open_logs_,
                              btn_open_ingest_, btn_open_processed_, btn_check_, btn_mirrors_}) {
    button->setAutoDefault(true);
  }

  FormGrid form(*grid);
  form.add(0, 0, plain_label("Client tag", Qt::AlignLeft), client_entry_, Qt::AlignLeft);
  form.add(1, 8, plain_label("Project tag", Qt::AlignLeft), project_entry_, Qt::AlignLeft);
  form.add(2, 8, plain_label("Beta ID", Qt::AlignLeft), beta_var_, Qt::AlignLeft);
  form.add_spanning(3, 12, preview_var_);
  form.add_spanning(4, 8, prog_);
  form.add_spanning(5, 0, status_var_);
  form.add(6, 12, btn_scan_, btn_run_);
  form.add(7, 10, btn_signup_, btn_feedback_);
  form.add(8, 10, btn_open_logs_, btn_open_ingest_);
  form.add_spanning(9, 10, btn_open_processed_);
  form.add(10, 10, btn_check_, btn_mirrors_);
}

void MainWindow::wire_actions(std::chrono::milliseconds preview_delay) {
  preview_timer_.setSingleShot(true);
  preview_timer_.setInterval(preview_delay);
  connect(&preview_timer_, &QTimer::timeout, this, &MainWindow::preview_refresh);
  connect(client_entry_, &QLineEdit::textChanged, this, &MainWindow::debounced_refresh);
  connect(project_entry_, &QLineEdit::textChanged, this, &MainWindow::debounced_refresh);

  UIController* controller = controller_.get();
  controller->set_view(this);
  connect(controller, &UIController::running_changed, this, &MainWindow::on_running_changed);
  // On the application, not the window: a key reaches the application's filters
  // before any widget, so Esc asks wherever the focus rests after a click.
  QCoreApplication::instance()->installEventFilter(this);
  connect(btn_scan_, &QPushButton::clicked, this, &MainWindow::preview_refresh);
  connect(btn_run_, &QPushButton::clicked, this, &MainWindow::run);
  connect(btn_check_, &QPushButton::clicked, this, &MainWindow::check_project);
  // The list may have been edited, or the file made, since the menu was built.
  connect(mirrors_menu_, &QMenu::aboutToShow, this, &MainWindow::refresh_mirrors);
  connect(controller, &UIController::mirrors_changed, this, [this] {
    refresh_mirrors();
    preview_refresh();
  });
  connect(btn_signup_, &QPushButton::clicked, this, &MainWindow::sign_up);
  connect(btn_feedback_, &QPushButton::clicked, this, &MainWindow::feedback);
  connect(btn_open_logs_, &QPushButton::clicked, this,
          [controller] { best_effort("Open Logs", [controller] { controller->on_open_logs(); }); });
  connect(btn_open_ingest_, &QPushButton::clicked, this, [controller] {
    best_effort("Open Ingest", [controller] { controller->on_open_ingest(); });
  });
  connect(btn_open_processed_, &QPushButton::clicked, this, [controller] {
    best_effort("Open Processed", [controller] { controller->on_open_processed(); });
  });
}

// During a run the tags cannot change, so the preview keeps naming the folder the
// run writes, and focus rests on the client field: Run is about to be disabled,
// and focus must not fall to the next button, which may leave the program. After
// the run it returns to Run, or to the client field when Run stays disabled.
void MainWindow::on_running_changed(bool running) {
  btn_check_->setEnabled(!running);
  btn_mirrors_->setEnabled(!running);
  client_entry_->setReadOnly(running);
  project_entry_->setReadOnly(running);
  if (running || !btn_run_->isEnabled()) {
    client_entry_->setFocus(Qt::OtherFocusReason);
  } else {
    btn_run_->setFocus(Qt::OtherFocusReason);
  }
}

// The key is taken at its first stop in this window: the window itself when it
// comes from the platform, or the widget it is sent to. Keys for other windows,
// such as the question's own box, pass.
bool MainWindow::is_in_window(QObject* watched) const {
  if (watched == root_.windowHandle()) return watched != nullptr;
  auto* widget = qobject_cast<QWidget*>(watched);
  return widget != nullptr && widget->window() == &root_;
}

// The filter sees every event of the program, among them the run's reports that the
// worker thread posts to the controller. Those are looked at only after the receiver
// is known to be part of this window, so the filter never reads an event that another
// thread made (see UIController::hand_over).
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (is_in_window(watched) && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && controller_->is_running) {
    best_effort("cancel", [this] { controller_->request_cancel(); });
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void MainWindow::refresh_mirrors() {
  WindowMirrors mirrors;
  best_effort("mirror list", [&] { mirrors = controller_->mirrors(); });
  btn_mirrors_->setText(QString::fromStdString(
      sorvane::tr("ui.mirrors_button", {{"count", std::to_string(mirrors.folders.size())}})));
  mirrors_menu_->clear();
  UIController* controller = controller_.get();
  if (mirrors.from_environment) {
    mirrors_menu_->addAction(text_of("ui.mirrors_from_environment"))->setEnabled(false);
    mirrors_menu_->addSeparator();
    for (const auto& folder : mirrors.folders) {
      mirrors_menu_->addAction(menu_text(folder.string()))->setEnabled(false);
    }
  } else {
    connect(
        mirrors_menu_->addAction(text_of("ui.mirror_add")), &QAction::triggered, this,
        [controller] { best_effort("add mirror", [controller] { controller->on_add_mirror(); }); });
    mirrors_menu_->addSeparator();
    if (mirrors.folders.empty()) {
      mirrors_menu_->addAction(text_of("ui.mirrors_none"))->setEnabled(false);
    }
    for (const auto& folder : mirrors.folders) {
      QAction* remove = mirrors_menu_->addAction(
          menu_text(sorvane::tr("ui.mirror_remove", {{"folder", folder.string()}})));
      connect(remove, &QAction::triggered, this, [controller, folder] {
        best_effort("remove mirror", [&] { controller->on_remove_mirror(folder); });
      });
    }
  }
  std::string tip =
      mirrors.from_environment ? sorvane::tr("ui.mirrors_from_environment") : std::string();
  for (const auto& folder : mirrors.folders) tip += (tip.empty() ? "" : "\n") + folder.string();
  btn_mirrors_->setToolTip(
      QFile::decodeName(tip.empty() ? sorvane::tr("ui.mirrors_none").c_str() : tip.c_str()));
}

void MainWindow::start() {
  refresh_mirrors();
  controller_->refresh_beta_id(beta_var_);
  controller_->update_preview(client_entry_->text(), project_entry_->text(), preview_var_,
                              status_var_, btn_run_);
  QTimer::singleShot(FIRST_RUN_NOTICE_DELAY_MS, this, [this] {
    best_effort("first-run notice",
                [this] { controller_->maybe_first_run_popup(beta_var_, [this] { sign_up(); }); });
  });
}

void MainWindow::preview_refresh() {
  best_effort("preview", [this] {
    controller_->update_preview(client_entry_->text(), project_entry_->text(), preview_var_,
                                status_var_, btn_run_);
  });
}

// Every change restarts the wait, so a preview runs once typing has paused.
void MainWindow::debounced_refresh() { preview_timer_.start(); }

void MainWindow::run() {
  best_effort("run", [this] {
    // Unlike the Scan button's refresh, the run's refresh lets a failure reach the
    // run: a preview that fails in start processing ends the run there.
    controller_->on_run(client_entry_->text(), project_entry_->text(), prog_, status_var_, btn_run_,
                        [this] {
                          controller_->update_preview(client_entry_->text(), project_entry_->text(),
                                                      preview_var_, status_var_, btn_run_);
                        });
  });
}

void MainWindow::check_project() {
  best_effort("check", [this] { controller_->on_check_project(); });
}

void MainWindow::show_check_started(const std::string& status) {
  run_enabled_before_check_ = btn_run_->isEnabled();
  for (QPushButton* button : {btn_scan_, btn_run_, btn_check_}) button->setEnabled(false);
  status_var_->setText(QString::fromStdString(status));
  prog_->setRange(0, 0);  // spins while the history is read
  prog_->setValue(0);
  root_.repaint();
}

void MainWindow::show_check_progress(std::size_t done, std::size_t total, const std::string& text) {
  const int maximum = static_cast<int>(std::clamp<std::size_t>(total, 1, INT_MAX));
  prog_->setRange(0, maximum);
  prog_->setValue(static_cast<int>(std::min<std::size_t>(done, INT_MAX)));
  prog_->setFormat(QString::fromStdString(text));
  prog_->setTextVisible(true);
}

void MainWindow::show_check_ended(std::size_t done, std::size_t total, const std::string& status) {
  prog_->setTextVisible(false);
  prog_->resetFormat();
  const int maximum = static_cast<int>(std::clamp<std::size_t>(total, 1, INT_MAX));
  prog_->setRange(0, maximum);
  prog_->setValue(static_cast<int>(std::min<std::size_t>(done, maximum)));
  status_var_->setText(QString::fromStdString(status));
  btn_scan_->setEnabled(true);
  btn_check_->setEnabled(true);
  btn_run_->setEnabled(run_enabled_before_check_);
}

void MainWindow::sign_up() {
  best_effort("sign-up", [this] { controller_->on_register(beta_var_); });
}

void MainWindow::feedback() {
  best_effort("feedback", [this] { controller_->on_feedback(beta_var_); });
}

}  // namespace sorvane
