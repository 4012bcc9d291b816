#pragma once

// Why a save did not reach the store: the callers that tell the user say it in words that
// help, and retry where trying again can help.
enum class SaveFailure {
    None,
    // Another program holds the store's write lock; it may let go.
    HeldElsewhere,
    // The store's file or folder may not be written; nothing was attempted.
    ReadOnly,
    // Anything else: a full disk, an input or output error, a change the store refused.
    Other,
    // The context is held by a work that makes and saves many objects: the save is made for
    // everyone once the hold ends (ManagedObjectContext::SaveHold). Nothing to tell or retry.
    Postponed,
    // The holder stopped its own save, which wrote nothing: the changes wait in memory.
    Stopped,
};
