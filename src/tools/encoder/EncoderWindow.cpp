/*
 * Shows an EncodeJob at work and then its results. Start launches the job and a timer; each tick
 * polls the job's progress into the two bars, so no worker thread touches a widget. The poll that
 * finds the job finished joins the workers, fills the result list and emits jobFinished, once. If
 * every track was made, a second timer counts down and closes the window unless the user keeps it
 * open. The done_ flag separates the two phases and decides whether the button cancels or closes.
 */
#include "EncoderWindow.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kavoth::encoder {

namespace {

constexpr int kBarSteps = 1000;
constexpr int kPollMs = 33;

// Adding 0.5 rounds to the nearest step: 0.3756 becomes 376 of 1000.
int Steps(double fraction) {
    return static_cast<int>(fraction * kBarSteps + 0.5);
}

} // namespace

EncoderWindow::EncoderWindow(std::vector<EncodeTask> tasks, int workers, QWidget* parent)
    : QWidget(parent), job_(std::make_unique<EncodeJob>(std::move(tasks), workers)),
      fileLabel_(new QLabel(this)), fileBar_(new QProgressBar(this)),
      overallBar_(new QProgressBar(this)), button_(new QPushButton(tr("Cancel"), this)),
      keepOpen_(new QPushButton(tr("Keep open"), this)), summary_(new QLabel(this)),
      results_(new QListWidget(this)), timer_(new QTimer(this)), closeTimer_(new QTimer(this)) {
    setWindowTitle(tr("Kavoth MP3 Encoder"));
    fileBar_->setRange(0, kBarSteps);
    overallBar_->setRange(0, kBarSteps);
    fileLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    results_->hide();
    summary_->hide();
    keepOpen_->hide();
    closeTimer_->setInterval(1000);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fileLabel_);
    layout->addWidget(fileBar_);
    layout->addWidget(new QLabel(tr("All files:"), this));
    layout->addWidget(overallBar_);
    layout->addWidget(summary_);
    layout->addWidget(results_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(keepOpen_);
    buttons->addWidget(button_);
    layout->addLayout(buttons);
    resize(520, 200);

    connect(button_, &QPushButton::clicked, this, &EncoderWindow::ButtonClicked);
    connect(timer_, &QTimer::timeout, this, &EncoderWindow::Poll);
    connect(keepOpen_, &QPushButton::clicked, this, &EncoderWindow::KeepOpen);
    connect(closeTimer_, &QTimer::timeout, this, &EncoderWindow::CountDown);
}

EncoderWindow::~EncoderWindow() = default;

// The first poll runs at once, so with an empty task list jobFinished is emitted before Start
// returns; connect to it beforehand. The timer starts before that poll so that the poll can stop
// it.
void EncoderWindow::Start() {
    job_->Start();
    timer_->start(kPollMs);
    Poll();
}

void EncoderWindow::Poll() {
    if (done_) {
        return;
    }
    const EncodeJob::Snapshot progress = job_->Progress();
    if (progress.current >= 0) {
        const EncodeTask& task = job_->Tasks()[static_cast<std::size_t>(progress.current)];
        fileLabel_->setText(tr("Encoding %1").arg(QFileInfo(task.source).fileName()));
    }
    fileBar_->setValue(Steps(progress.currentFraction));
    overallBar_->setValue(Steps(progress.overallFraction));
    if (job_->Finished()) {
        // The workers have counted themselves out but their threads may still be ending, so this
        // join is short.
        job_->Wait();
        done_ = true;
        timer_->stop();
        ShowResults();
        emit jobFinished();
    }
}

void EncoderWindow::ButtonClicked() {
    if (done_) {
        close();
        return;
    }
    // This only raises the flag and returns. Polling goes on, and the results appear once the
    // workers have ended.
    job_->Cancel();
    button_->setEnabled(false);
    fileLabel_->setText(tr("Cancelling..."));
}

void EncoderWindow::ShowResults() {
    int made = 0;
    int failed = 0;
    const auto& tasks = job_->Tasks();
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const EncodeResult result = job_->Result(static_cast<int>(i));
        QString text;
        switch (result.status) {
        case EncodeResult::Status::Made:
            ++made;
            text = tr("Made: %1").arg(tasks[i].target);
            break;
        case EncodeResult::Status::Failed:
            ++failed;
            text = tr("Failed: %1: %2").arg(tasks[i].source, result.reason);
            break;
        case EncodeResult::Status::Cancelled:
            text = tr("Cancelled: %1").arg(tasks[i].source);
            break;
        }
        results_->addItem(text);
    }
    if (tasks.empty()) {
        results_->addItem(tr("The session playlist lists no tracks."));
    }
    fileLabel_->setText(tr("Done."));
    // The bar is filled only when no track was cancelled; otherwise it stays where the encoding
    // stopped.
    fileBar_->setValue(made + failed == static_cast<int>(tasks.size()) ? kBarSteps
                                                                       : fileBar_->value());
    summaryText_ = tr("%1 made, %2 failed.").arg(made).arg(failed);
    summary_->setText(summaryText_);
    summary_->show();
    results_->show();
    button_->setText(tr("Close"));
    button_->setEnabled(true);
    resize(width(), std::max(height(), 360));
    // An empty list would also satisfy made == size, 0 == 0, and its message would close by
    // itself, hence the first test.
    if (!tasks.empty() && made == static_cast<int>(tasks.size())) {
        // One more than the wait, because CountDown subtracts before it shows. With
        // autoCloseSeconds_ at 5 this is 6, the direct call below shows 5, and the fifth tick
        // reaches 0 and closes.
        secondsLeft_ = autoCloseSeconds_ + 1;
        keepOpen_->show();
        closeTimer_->start();
        CountDown();
    }
}

void EncoderWindow::CountDown() {
    if (--secondsLeft_ <= 0) {
        closeTimer_->stop();
        close();
        return;
    }
    summary_->setText(summaryText_ + QLatin1Char(' ') +
                      (secondsLeft_ == 1 ? tr("Closing in 1 second.")
                                         : tr("Closing in %1 seconds.").arg(secondsLeft_)));
}

// Puts back the plain summary without the countdown text; the window then stays until it is closed
// by hand.
void EncoderWindow::KeepOpen() {
    closeTimer_->stop();
    keepOpen_->hide();
    summary_->setText(summaryText_);
}

void EncoderWindow::closeEvent(QCloseEvent* event) {
    // Closing mid-way is a Cancel: the job removes its partial files before
    // the program ends.
    closeTimer_->stop();
    // Wait blocks the UI thread until the workers have ended, so the flag is raised first. After a
    // finished job both calls have nothing left to do.
    job_->Cancel();
    job_->Wait();
    event->accept();
}

} // namespace kavoth::encoder
