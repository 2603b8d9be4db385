// How the one-line fields take the focus: entered from the keyboard, by the
// program or by the opening of their window they offer their whole text for
// replacing; a click places the caret, and a window that comes back from
// under another leaves the field as the user left it. (Dialogs opened again
// are the dialogs' tests' concern.)

#include "controls/TEditWord.h"
#include "controls/TKVEdit.h"
#include "support/ScriptedPlatform.h"

#include <QDialog>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

struct FieldKind {
    const char* name;
    std::function<QLineEdit*(QWidget*, kavoth::Platform&)> make;
};

class FieldEntry : public ::testing::TestWithParam<FieldKind> {
protected:
    // A dialog with two fields of the kind, each holding "1234".
    void SetUp() override {
        auto* layout = new QVBoxLayout(&dialog);
        for (QLineEdit** field : {&first, &second}) {
            *field = GetParam().make(&dialog, platform);
            (*field)->setText("1234");
            layout->addWidget(*field);
        }
    }

    bool Open() {
        dialog.show();
        dialog.activateWindow();
        return QTest::qWaitForWindowActive(&dialog);
    }

    ScriptedPlatform platform;
    QDialog dialog;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
};

std::string Selected(const QLineEdit* field) {
    return field->selectedText().toStdString();
}

TEST_P(FieldEntry, OffersItsTextWhenEnteredButNotWhenClickedOrReturnedTo) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(first->hasFocus());
    EXPECT_EQ(Selected(first), "1234") << "the window opened on it";

    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(second->width() - 2, 5));
    ASSERT_TRUE(second->hasFocus());
    EXPECT_EQ(Selected(second), "") << "a click places the caret";

    QTest::keyClick(second, Qt::Key_Backtab);
    ASSERT_TRUE(first->hasFocus());
    EXPECT_EQ(Selected(first), "1234") << "entered with the keyboard";

    second->setFocus();
    EXPECT_EQ(Selected(second), "1234") << "the program moved the focus there";

    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(second->width() - 2, 5));
    ASSERT_EQ(Selected(second), "");
    {
        QDialog other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        ASSERT_TRUE(second->hasFocus());
        EXPECT_EQ(Selected(second), "") << "the window came back from under another";
    }
}

TEST_P(FieldEntry, KeepsTheSelectionItsDialogMadeBeforeOpening) {
    first->setSelection(0, 2);
    ASSERT_TRUE(Open());
    EXPECT_EQ(Selected(first), "12");
}

INSTANTIATE_TEST_SUITE_P(
    Controls, FieldEntry,
    ::testing::Values(FieldKind{"TKVEdit",
                                [](QWidget* parent, kavoth::Platform&) -> QLineEdit* {
                                    return new TKVEdit(parent);
                                }},
                      FieldKind{"TEditWord",
                                [](QWidget* parent, kavoth::Platform& platform) -> QLineEdit* {
                                    return new TEditWord(platform, parent);
                                }}),
    [](const ::testing::TestParamInfo<FieldKind>& info) { return std::string(info.param.name); });

} // namespace
