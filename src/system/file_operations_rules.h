// The decisions of the file actions that can be made on values.
#pragma once

#include <cstdint>
#include <string_view>

namespace kel {

// kelDeleteFile reports a failure in the log unless there was no error or
// the file was missing (its result is still the error).
bool LogsDeleteFailure(uint32_t error);

enum class DataFolderRemoval {
    Whole,          // the folder and everything in it
    SpareDatabase,  // everything but "db.sdf" directly in the folder; the folder stays
};

// The database file is spared unless the install parameters drop the
// database ("DatabaseDropExisting" "true" in any case) or there is none.
DataFolderRemoval PlanDataFolderRemoval(std::u16string_view dropExisting, bool databaseFilePresent);

}  // namespace kel
