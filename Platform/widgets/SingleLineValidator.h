#pragma once

#include <QValidator>

// Keeps a title field's text on one line, however it comes in (typed, pasted from a key or a
// menu, middle-clicked or dropped): each run of tabs, line breaks and other control characters
// becomes one space, so that words from notes or a table do not run together and nothing shows
// as a gap or a box of its own.
class SingleLineValidator : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;

    static QString singleLine(const QString& text);

    State validate(QString& input, int& position) const override;
};
