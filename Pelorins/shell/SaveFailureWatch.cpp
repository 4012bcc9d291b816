#include "Pelorins/shell/SaveFailureWatch.h"

#include "PelorinsKit/model/LocalizedString.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"

#include <QDir>

SaveFailureWatch::SaveFailureWatch(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_retryTimer.setInterval(retryIntervalMilliseconds);
    connect(&m_retryTimer, &QTimer::timeout, this, &SaveFailureWatch::retry);
    connect(&m_services.context, &ManagedObjectContext::saveFinished, this, &SaveFailureWatch::saveFinished);
}

AlertPresenter::Alert SaveFailureWatch::readOnlyAlert(const QString& unwritablePath)
{
    AlertPresenter::Alert alert;
    alert.messageText = local(QStringLiteral("Pelorins cannot save changes."));
    alert.informativeText = local(QStringLiteral("%1 cannot be written: you can read, but changes are not kept."))
                                .arg(QDir::toNativeSeparators(unwritablePath));
    alert.buttonTitles = {local(QStringLiteral("OK"))};
    return alert;
}

void SaveFailureWatch::saveFinished(SaveFailure failure, const QString& error)
{
    // A save held back for a long work is made when the work ends, and one the work stopped
    // failed nothing: the state of saving is what it was.
    if (failure == SaveFailure::Postponed || failure == SaveFailure::Stopped)
        return;
    m_failure = failure;
    m_error = error;
    if (failure == SaveFailure::None) {
        m_retryTimer.stop();
        m_told = false;
        return;
    }
    // Trying again cannot make a store that may only be read writable.
    if (failure != SaveFailure::ReadOnly && !m_retryTimer.isActive())
        m_retryTimer.start();
    // An alert still open tells of this failure too; a quiet one is told at the next.
    m_told = m_told || m_alertOpen;
    if (m_quiet)
        return;
    if (m_told || std::exchange(m_tellingQueued, true))
        return;
    // Not inside the save: the code that saved finishes its work before an alert holds the
    // window, and saves made while it is open find the failure told.
    QTimer::singleShot(0, this, [this] {
        m_tellingQueued = false;
        tellOnce();
    });
}

void SaveFailureWatch::tellOnce()
{
    if (m_told || m_failure == SaveFailure::None)
        return;
    m_told = true;
    m_alertOpen = true;
    m_services.alertPresenter.runModal(alertForFailure(), m_services.window ? m_services.window() : nullptr);
    m_alertOpen = false;
}

void SaveFailureWatch::retry()
{
    ManagedObjectContext& context = m_services.context;
    // What failed to save may have been undone since: nothing waits any more.
    if (!context.hasChanges()) {
        saveFinished(SaveFailure::None, {});
        return;
    }
    context.save();
}

AlertPresenter::Alert SaveFailureWatch::alertForFailure() const
{
    if (m_failure == SaveFailure::ReadOnly)
        return readOnlyAlert(m_services.unwritablePath);
    AlertPresenter::Alert alert;
    alert.messageText = local(QStringLiteral("Your changes could not be saved."));
    alert.informativeText = m_failure == SaveFailure::HeldElsewhere
        ? local(QStringLiteral("%1 is in use by another program. Your changes are saved once it lets go."))
              .arg(QDir::toNativeSeparators(m_services.storePath))
        : m_error + QStringLiteral("\n\n")
            + local(QStringLiteral("Your changes are kept, and saved once saving works again."));
    alert.buttonTitles = {local(QStringLiteral("OK"))};
    return alert;
}
