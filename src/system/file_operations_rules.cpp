#include "system/file_operations_rules.h"

#include "runtime/windows_values.h"
#include "text/text.h"

namespace kel {

bool LogsDeleteFailure(uint32_t error) { return error != 0 && error != kErrorFileNotFound; }

DataFolderRemoval PlanDataFolderRemoval(std::u16string_view dropExisting, bool databaseFilePresent) {
    if (EqualsIgnoreAsciiCase(dropExisting, u"true") || !databaseFilePresent) return DataFolderRemoval::Whole;
    return DataFolderRemoval::SpareDatabase;
}

}  // namespace kel
