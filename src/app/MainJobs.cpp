// TFormTest: the job buttons, the gathering of the jobs' inputs from the model and
// the option controls, and the progress display while a job runs.

#include "app/Main.h"

#include "app/BusyJob.h"
#include "jobs/JobHost.h"
#include "jobs/Jobs.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>

namespace {

// What a job run from the window talks back to: the window's prompts and catalogue,
// and the page's progress bar (none for merge).
class FormJobHost : public JobHost {
public:
    FormJobHost(TFormTest& form, QProgressBar* bar)
        : form_(form)
        , bar_(bar)
        , busyPrompts_(form.prompts())
    {}

    // A run that ended on an error leaves no progress bar behind.
    ~FormJobHost() override
    {
        if (bar_ && !bar_->isHidden()) {
            bar_->hide();
            bar_->setValue(0);
        }
    }

    Prompts& prompts() override { return form_.jobRunning() ? busyPrompts_ : form_.prompts(); }
    QString translate(const QString& key) override { return form_._getTranslation(key); }

    void setProgressVisible(bool visible) override
    {
        if (!bar_)
            return;
        bar_->setVisible(visible);
        repaint();
    }

    void setProgress(int percent) override
    {
        if (!bar_)
            return;
        bar_->setValue(percent);
        repaint();
    }

private:
    // The job runs inside the click: the bar is drawn now, and the events other
    // than the user's input (paint, timers) are handled so the window stays drawn.
    // Started from a button, the window's input is held back by BusyJob, and a close
    // of the window gets through to be recorded.
    void repaint()
    {
        bar_->repaint();
        QCoreApplication::processEvents(form_.jobRunning() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }

    TFormTest& form_;
    QProgressBar* bar_;
    BusyPrompts busyPrompts_;
};

}  // namespace

ProtectionFields TFormTest::protectionFields() const
{
    return {_outputPdfPassword, _watermarkPath, _watermarkX, _watermarkY, _outputPasswordTrouble};
}

SplitOptions TFormTest::splitOptions() const
{
    SplitOptions options;
    options.rule = r_split_method4->isChecked() ? 4 : r_split_method3->isChecked() ? 3 : r_split_method2->isChecked() ? 2 : 1;
    options.method1Size = split_method1_input1->text();
    options.method2Ranges = split_method2_input1->text();
    options.method3Size = split_method3_input1->text();
    options.method3Start = split_method3_input2->text();
    options.method4Size = split_method4_input1->text();
    options.method4Start = split_method4_input2->text();
    return options;
}

MixOptions TFormTest::mixOptions() const
{
    const auto rule = [](QRadioButton* each, QLineEdit* groupSize, QLineEdit* groupStart, QLineEdit* eachSize,
                         QLineEdit* eachStart) {
        MixRule r;
        r.eachRule = each->isChecked();
        r.groupSize = groupSize->text();
        r.startPage = groupStart->text();
        r.eachSize = eachSize->text();
        r.eachStart = eachStart->text();
        return r;
    };
    MixOptions options;
    options.ruleA =
        rule(r_mix1_method2, mix_doc1_method1_input1, mix_doc1_method1_input2, mix_doc1_method2_input1, mix_doc1_method2_input2);
    options.ruleB =
        rule(r_mix2_method2, mix_doc2_method1_input1, mix_doc2_method1_input2, mix_doc2_method2_input1, mix_doc2_method2_input2);
    return options;
}

bool TFormTest::runMerge()
{
    FormJobHost host(*this, nullptr);
    return ::runMerge(gatherMergeInput(model_, protectionFields(), _isCommandLineSilent), engines_, host);
}

bool TFormTest::runSplit()
{
    FormJobHost host(*this, ProgressBarSplit);
    return ::runSplit(gatherSplitInput(model_, splitOptions(), protectionFields(), _isCommandLineSilent), engines_, host);
}

bool TFormTest::runSplitWithStartupSettings()
{
    FormJobHost host(*this, ProgressBarSplit);
    return ::runSplit(gatherSplitInput(model_, SplitOptions{}, protectionFields(), _isCommandLineSilent), engines_, host);
}

bool TFormTest::runMix()
{
    FormJobHost host(*this, ProgressBarMix);
    return ::runMix(gatherMixInput(model_, mixOptions(), protectionFields(), _isCommandLineSilent), engines_, host);
}

void TFormTest::runJobFromButton(const std::function<void()>& job)
{
    showingErrors([&] {
        const BusyJob busy(*this, jobRunning_);  // gone before an error is shown
        job();
    });
    // A close asked for during the job, after the job's messages.
    if (closeAfterJob_) {
        closeAfterJob_ = false;
        close();
    }
}

void TFormTest::cmd_mergeClick()
{
    runJobFromButton([this] { runMerge(); });
}

void TFormTest::cmd_split_runClick()
{
    if (model_._split_files_count == 0) {
        prompts().showMessage(_getTranslation(QStringLiteral("MsgSplitAddFile")));
        return;
    }
    if (split_destination_folder->text().isEmpty()) {
        prompts().showMessage(QStringLiteral("You did not enter a valid destination folder!"));
        return;
    }
    runJobFromButton([this] { runSplit(); });
}

void TFormTest::cmd_mix_runClick()
{
    if (model_._mix_files_count < 2) {
        prompts().showMessage(_getTranslation(QStringLiteral("MsgErrMixAdd2files")));
        return;
    }
    if (mix_destination_folder->text().isEmpty()) {
        prompts().showMessage(QStringLiteral("You did not enter a valid destination folder!"));
        return;
    }
    runJobFromButton([this] { runMix(); });
}
