#pragma once

#include <string>

namespace ovbase {
class OvuDataFolder;
}

// What a project's data folder keeps of the stores that have held the project: one small file for each project UUID
// and store, in the folder "SharedStores" of the session. It outlives the host, so that a store whose folder of the
// project has gone missing since (a share that is not mounted leaves a bare mount point) is told from one that never
// had the project, also after a restart. Files are only ever added, each whole, so two hosts never lose each other's.
namespace ovbase::store {

enum class Proof {
    Kept,    ///< The store held the project.
    None,    ///< Nothing says so.
    Unknown, ///< The data folder could not be looked at; logged.
};

/// Whether the data folder keeps the proof that the store named `store` held the project.
Proof LookForProof(const OvuDataFolder& folder, const std::wstring& project, const std::wstring& store);

/// Keeps that proof, when it is not kept yet; false, with a warning entry, when it cannot be written.
bool KeepProof(const OvuDataFolder& folder, const std::wstring& project, const std::wstring& store);

} // namespace ovbase::store
