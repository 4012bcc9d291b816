// ManagedObjectContext: saving, holding saves for a long work, and taking back what such a work
// made.

#include "Platform/core/objectgraph/ManagedObjectContext.h"

#include "Platform/core/objectgraph/PersistentStoreCoordinator.h"

#include <utility>

namespace {

// Hooks that keep changing objects would never let a save finish.
constexpr int MaximumWillSaveRounds = 100;

} // namespace

// A hold only records the request, so that the hold's destructor makes one save for everyone once
// it ends. saveFinished still fires, as Postponed, so listeners hear of each attempt. Without a
// hold, saveChanges runs with no step callback, which means the save cannot be stopped.
bool ManagedObjectContext::save(QString* error)
{
    if (m_hold) {
        m_saveWanted = true;
        const QString problem
            = QStringLiteral("the store is busy with a long work; the changes are saved once it ends");
        if (error)
            *error = problem;
        emit saveFinished(SaveFailure::Postponed, problem);
        return false;
    }
    return saveChanges(error, {});
}

// The checks run in a fixed order: read-only store, then hooks, then the callback's first answer,
// then validation. The first check that fails sets the failure and skips the rest. Hooks run
// before validation so that values they fill in count as present. The total of steps is twice the
// changed count, since each object is written and then settled.
bool ManagedObjectContext::saveChanges(QString* error, const SaveSteps& steps)
{
    QString problem;
    SaveFailure failure = SaveFailure::None;
    // What the save writes, once the hooks are done: what changes while it turns the event loop
    // between its steps waits for the next save.
    QList<ManagedObject*> saved;
    std::vector<bool> rowKept;
    // A read-only store is refused before any hook runs, so no hook makes a change that could
    // never be written.
    if (m_coordinator && m_coordinator->isReadOnly()) {
        failure = SaveFailure::ReadOnly;
        problem = QStringLiteral("cannot save to %1: it may only be read").arg(m_coordinator->storePath());
    } else if (!runWillSaveHooks(&problem)) {
        failure = SaveFailure::Other;
    } else if (steps && !steps(0, 2 * qint64(m_changed.size()))) {
        failure = SaveFailure::Stopped;
        problem = QStringLiteral("the save was stopped");
    } else if (!validate(&problem)) {
        failure = SaveFailure::Other;
    } else {
        // This snapshot of m_changed is what gets written. rowKept starts false for each deleted
        // object, whose row leaves the store, and true for each other object; it goes to the
        // coordinator together with the list.
        saved = m_changed;
        rowKept.assign(size_t(saved.size()), true);
        for (qsizetype i = 0; i < saved.size(); ++i)
            rowKept[size_t(i)] = !saved.at(i)->m_deleted;
        if (m_coordinator) {
            // m_saving marks the stretch in which the coordinator writes and the event loop may
            // turn between its steps.
            m_saving = true;
            failure = m_coordinator->saveChanges(*this, saved, steps, rowKept, &problem);
            m_saving = false;
        }
    }
    // Only a successful save settles flags; on any failure every object keeps them, so its changes
    // stay pending.
    if (failure == SaveFailure::None)
        settleSavedChanges(saved, rowKept);
    // Cleared on every listed object whatever the outcome, so the flag only ever describes the
    // save that is under way.
    for (ManagedObject* object : std::as_const(m_changed))
        object->m_changedWhileSaving = false;
    if (failure != SaveFailure::None && error)
        *error = problem;
    emit saveFinished(failure, problem);
    return failure == SaveFailure::None;
}
// Each save takes a new round number. An object is due when it still has changes and either its
// hook has not run this round or it changed after its hook ran. Example: A's hook changes B. Pass
// 1 runs A, pass 2 runs B, and pass 3 finds nothing due and returns true.
bool ManagedObjectContext::runWillSaveHooks(QString* error)
{
    const int round = ++m_saveRound;
    for (int pass = 0; pass < MaximumWillSaveRounds; ++pass) {
        QList<ManagedObject*> due;
        for (ManagedObject* object : std::as_const(m_changed))
            if (object->hasChanges() && (object->m_willSaveRound != round || object->m_changedSinceWillSave))
                due.append(object);
        if (due.isEmpty())
            return true;
        for (ManagedObject* object : std::as_const(due)) {
            object->m_willSaveRound = round;
            object->m_changedSinceWillSave = false;
            object->willSave();
        }
    }
    if (error)
        *error = QStringLiteral("the save hooks kept changing objects; nothing was saved");
    return false;
}

// Deleted objects are skipped, since their rows are leaving the store. The check stops at the
// first object lacking a value. Within that object the last missing name it meets is the one
// reported.
bool ManagedObjectContext::validate(QString* error) const
{
    for (const ManagedObject* object : m_changed) {
        if (object->m_deleted)
            continue;
        const EntityDescription* entity = object->entity();
        QString missing;
        for (const AttributeDescription& attribute : entity->attributes())
            if (!attribute.isOptional && !object->m_values[size_t(attribute.index)].isValid())
                missing = attribute.name;
        for (const RelationshipDescription& relationship : entity->relationships())
            if (!relationship.isOptional && !relationship.isToMany
                && !object->m_slots[size_t(relationship.index)].object)
                missing = relationship.name;
        if (!missing.isEmpty()) {
            if (error)
                *error = QStringLiteral("%1 %2 has no value for the required \"%3\"; nothing was saved")
                             .arg(entity->name(), object->objectIDURI().toString(), missing);
            return false;
        }
    }
    return true;
}

// An object that changed during the write stays listed for the next save. Example: a row written,
// then the object deleted mid-save: kept is true and m_deleted is true, so m_updated is false
// while the object is still listed, and the next save removes the row. Every other saved object is
// cleared, including its slots' changed marks, and removeIf drops it from m_changed.
void ManagedObjectContext::settleSavedChanges(const QList<ManagedObject*>& saved, const std::vector<bool>& rowKept)
{
    for (qsizetype i = 0; i < saved.size(); ++i) {
        ManagedObject* object = saved.at(i);
        const bool kept = rowKept[size_t(i)];
        object->m_persisted = kept;
        object->m_inserted = false;
        if (object->m_changedWhileSaving) {
            // Written again by the next save: the row as it stands then, or its removal.
            object->m_updated = kept && !object->m_deleted;
            object->m_rowChanged = object->m_updated;
            object->m_listedAsChanged = kept;
            continue;
        }
        object->m_updated = false;
        object->m_rowChanged = false;
        object->m_listedAsChanged = false;
        for (ManagedObject::Slot& slot : object->m_slots)
            slot.changed = false;
    }
    m_changed.removeIf([](const ManagedObject* object) { return !object->m_listedAsChanged; });
}

// Clearing m_saveWanted means only the saves asked for during this hold are made when it ends.
ManagedObjectContext::SaveHold::SaveHold(ManagedObjectContext& context)
    : m_context(context)
{
    Q_ASSERT(!context.m_hold);
    m_context.m_hold = this;
    m_context.m_saveWanted = false;
}

// The hold is cleared first so that the save below is not postponed again. It saves only when
// someone asked and changes remain.
ManagedObjectContext::SaveHold::~SaveHold()
{
    m_context.m_hold = nullptr;
    if (std::exchange(m_context.m_saveWanted, false) && m_context.hasChanges())
        m_context.save();
}

// Calls saveChanges directly, bypassing save()'s hold check, and passes steps so the holder's save
// can be stopped. A waiting request is dropped only when nothing is left unsaved; otherwise the
// destructor still saves what others changed.
bool ManagedObjectContext::SaveHold::save(QString* error, const SaveSteps& steps)
{
    const bool saved = m_context.saveChanges(error, steps);
    // What waited was saved with it.
    if (saved && !m_context.hasChanges())
        m_context.m_saveWanted = false;
    return saved;
}
