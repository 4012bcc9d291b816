#pragma once

#include "Platform/core/objectgraph/SaveFailure.h"
#include "Platform/widgets/AlertPresenter.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class ManagedObjectContext;
class QWidget;

// Follows every save of the store's main context, whoever makes it. When saving starts to fail
// it tells the user once, after the code that saved has returned rather than inside it, and
// saves again quietly every few seconds until a save goes through; the changes wait in memory
// meanwhile, and a save made for the next change may go through first. Only a failure after a
// save that went through is told again. A store that may only be read is not tried again: its
// refusal is told once, in the words of the start alert.
class SaveFailureWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int retryIntervalMilliseconds = 3000;

    struct Services
    {
        ManagedObjectContext& context;
        AlertPresenter& alertPresenter;
        // The window an alert belongs to; null for none.
        std::function<QWidget*()> window;
        // Named in the alert when another program holds the store.
        QString storePath;
        // Named in the alert when the store may only be read: its file or its folder.
        QString unwritablePath;
    };

    explicit SaveFailureWatch(Services services, QObject* parent = nullptr);

    // The alert of a store that may only be read, naming the file or folder that may not be
    // written.
    static AlertPresenter::Alert readOnlyAlert(const QString& unwritablePath);

    // Why the last save failed; None once one has gone through.
    SaveFailure failure() const { return m_failure; }
    // Tells of the present failure now, unless it has been told.
    void tellOnce();
    // While quiet, failed saves are tried again but not told; the first failure after is.
    void setQuiet(bool quiet) { m_quiet = quiet; }
    // Whether the alert telling of the failure is open.
    bool isTelling() const { return m_alertOpen; }

private:
    void saveFinished(SaveFailure failure, const QString& error);
    void retry();
    AlertPresenter::Alert alertForFailure() const;

    Services m_services;
    QTimer m_retryTimer;
    SaveFailure m_failure = SaveFailure::None;
    QString m_error;
    bool m_told = false;
    bool m_tellingQueued = false;
    bool m_alertOpen = false;
    bool m_quiet = false;
};
