/*
 * Records each request in its list and answers it from the front of that kind's queue, so answers
 * are matched by kind and order, not by the question's text; messages and opened addresses are
 * only recorded.
 */
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace notar2::wizard::test {
namespace {

template <typename Answer>
Answer take(std::deque<Answer>& answers, const char* what) {
    if (answers.empty()) {
        ADD_FAILURE() << "no answer scripted for " << what;
        // A value-initialised answer: false for a question, an empty string or list otherwise.
        return {};
    }
    // Copied out first, since pop_front destroys the element that front refers to.
    Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

}  // namespace

void ScriptedDialogs::showMessage(QWidget*, const QString& text) { messages.append(text); }

bool ScriptedDialogs::askYesNo(QWidget*, const QString& text) {
    questions.append(text);
    return take(yesNoAnswers, "a yes-or-no question");
}

QString ScriptedDialogs::inputMasked(QWidget*, const QString& title, const QString& prompt) {
    inputBoxes.append(title + QLatin1Char('|') + prompt);
    return take(passwords, "the password box");
}

QStringList ScriptedDialogs::openFiles(QWidget*, const FileDialogRequest& request) {
    openRequests.push_back(request);
    return take(openAnswers, "a file-open chooser");
}

QString ScriptedDialogs::saveFile(QWidget*, const FileDialogRequest& request) {
    saveRequests.push_back(request);
    return take(saveAnswers, "a file-save chooser");
}

void ScriptedDialogs::open(const QUrl& url) { opened.push_back(url); }

}  // namespace notar2::wizard::test
