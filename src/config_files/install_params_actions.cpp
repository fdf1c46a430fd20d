// The install-parameters file: the database decision, the attach flags and
// the file's masked copy in the installation log.
#include "config_files/install_params.h"
#include "config_files/install_params_file.h"
#include "config_files/versions.h"
#include "files/key_value.h"
#include "files/key_value_lines.h"
#include "runtime/action.h"
#include "runtime/session.h"

namespace kel {

namespace {

constexpr size_t kVersionChars = 100;

// Each piece of the file as one masked log line.
class PieceLog final : public KeyValuePieces {
public:
    explicit PieceLog(MSIHANDLE install) : install_(install) {}

    void Piece(const char16_t* text, size_t length) override {
        // The whole piece goes to the masker: a NUL must not hide a key behind it.
        char16_t line[kKeyValuePieceChars + 1];
        for (size_t k = 0; k < length; ++k) line[k] = text[k];
        line[masker_.Prepare(line, length)] = 0;
        LogLine(install_, u"%s", line);
    }

private:
    MSIHANDLE install_;
    ConfigLogMasker masker_;
};

void LogConfigFile(MSIHANDLE install, const char16_t* path) {
    FileView file;
    if (file.Open(path) == ERROR_SUCCESS) LogConfigLines(file, install);
}

// The writes of one action: each is logged when the file could not be
// replaced whole, and the first that did not get into the file at all is
// the action's result, so a lost database flag never passes for done.
class ParamWrites {
public:
    ParamWrites(MSIHANDLE install, const char16_t* path) : install_(install), path_(path) {}

    void Write(const char16_t* key, const char16_t* value) {
        // A file refused once (a link, or elsewhere) is not tried again.
        if (refused_) return;
        const KeyValueWrite w = WriteKeyValue(key, value, path_);
        if (!w.call) return;
        if (w.refused) {
            LogLine(install_, u"WriteKeyValue %s '%s' refused", key, path_);
            refused_ = true;
            if (failure_ == ERROR_SUCCESS) failure_ = w.error;
            return;
        }
        if (w.written) {
            LogLine(install_, u"WriteKeyValue %s '%s': %s error %u, written in place", key, path_, w.call, w.error);
            return;
        }
        LogLine(install_, u"WriteKeyValue %s '%s': %s error %u", key, path_, w.call, w.error);
        if (failure_ == ERROR_SUCCESS) failure_ = w.error != ERROR_SUCCESS ? w.error : ERROR_WRITE_FAULT;
    }

    UINT Failure() const { return failure_; }
    // Whose lines are not to be shown: they are not the file's.
    bool Refused() const { return refused_; }

private:
    MSIHANDLE install_;
    const char16_t* path_;
    UINT failure_ = ERROR_SUCCESS;
    bool refused_ = false;
};

}  // namespace

void LogConfigLines(FileView& file, MSIHANDLE install) {
    PieceLog log(install);
    ForEachKeyValuePiece(file.Bytes(), file.Size(), log);
    file.Close();
}

}  // namespace kel

using namespace kel;

namespace {
// The deferred data of kelSetDeleteDbFlagMsi.
enum DeleteDbFlagField : size_t {
    kDropQuestion, kDropFolder, kDropUpgradeMarker, kDropDatabaseMode, kDropPreviousVersion, kDropFieldCount
};
constexpr SplitRule kSplitSetDeleteDbFlag{u"kelSetDeleteDbFlagMsi", kDataChars, kDropFieldCount};
}  // namespace

KEL_ACTION(kelSetDeleteDbFlagMsi) {
    DeferredFields<kSplitSetDeleteDbFlag> in;
    if (!in.Read(install)) return ERROR_INVALID_PARAMETER;
    const char16_t* question = in.field[kDropQuestion];
    const char16_t* upgradeMarker = in.field[kDropUpgradeMarker];

    bool keep = true;
    if (AsksToKeepDatabase(upgradeMarker, in.field[kDropDatabaseMode])) keep = AskYesNo(install, question);

    char16_t path[kPathChars];
    InstallParamsPath(in.field[kDropFolder], path);
    ParamWrites writes(install, path);
    writes.Write(u"DatabaseDropExisting", keep ? u"false" : u"true");
    if (upgradeMarker[0] != 0) {
        writes.Write(u"UpgradeMode", u"true");
        char16_t version[kVersionChars];
        PreviousVersionText(in.field[kDropPreviousVersion], version, kVersionChars);
        writes.Write(u"PreviousVersion", version);
    } else {
        writes.Write(u"UpgradeMode", u"false");
        writes.Write(u"PreviousVersion", u"");
    }
    if (!writes.Refused()) LogConfigFile(install, path);
    return writes.Failure();
}

KEL_ACTION(kelSetDbFlagsMsi) {
    char16_t folder[kPathChars];
    GetDeferredData(install, folder);
    char16_t path[kPathChars];
    InstallParamsPath(folder, path);

    ParamWrites writes(install, path);
    writes.Write(u"DatabaseDropExisting", u"false");
    writes.Write(u"DatabaseAttachExisting", u"true");
    writes.Write(u"UpgradeMode", u"true");
    char16_t version[kVersionChars];
    ReadKeyValue(u"PreviousVersion", path, u"", version, kVersionChars);
    if (version[0] == 0) writes.Write(u"PreviousVersion", u"0.0.0.0");
    if (!writes.Refused()) LogConfigFile(install, path);
    return writes.Failure();
}

KEL_ACTION(kelLogConfigFileMsi) {
    char16_t folder[kPathChars];
    GetDeferredData(install, folder);
    char16_t path[kPathChars];
    InstallParamsPath(folder, path);
    LogConfigFile(install, path);
    return ERROR_SUCCESS;
}
