#pragma once

#include <QAccessibleWidget>

class QComboBox;

// A combo box as assistive technology reads it: named by its choice, as Qt names one, and
// labelled by its label; its list is a child only while it is open. Qt's keeps the closed list
// as its child, whose choices read as showing though none is on the screen.
class ComboBoxAccessible : public QAccessibleWidget
{
public:
    explicit ComboBoxAccessible(QComboBox* box);

    QComboBox* comboBox() const;

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    // Press and Show Menu open the list, as a click does; Press closes it again.
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    QList<QWidget*> children() const;
};
