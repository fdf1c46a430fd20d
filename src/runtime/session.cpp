#include "runtime/session.h"

#include "runtime/handles.h"
#include "text/formatted_text.h"
#include "text/wide.h"

namespace kel {

bool GetProperty(MSIHANDLE install, const char16_t* name, char16_t* buffer, size_t cch) {
    if (cch == 0) return false;
    buffer[0] = 0;
    DWORD count = static_cast<DWORD>(cch);
    // A missing property reads as empty; a long value arrives cut to the
    // capacity, which only ERROR_MORE_DATA tells from one that just fits.
    UINT result = MsiGetPropertyW(install, W(name), W(buffer), &count);
    buffer[cch - 1] = 0;
    return result != ERROR_MORE_DATA;
}

void SetProperty(MSIHANDLE install, const char16_t* name, const char16_t* value) {
    MsiSetPropertyW(install, W(name), W(value));
}

void SetLiteralField(MSIHANDLE record, UINT field, const char16_t* text) {
    const std::u16string_view view = View(text);
    const size_t chars = EscapedFormattedLength(view) + 1;
    if (chars == view.size() + 1) {
        MsiRecordSetStringW(record, field, W(text));
        return;
    }
    auto* escaped = static_cast<char16_t*>(HeapAlloc(GetProcessHeap(), 0, chars * sizeof(char16_t)));
    if (escaped) {
        EscapeFormattedText(view, escaped, chars);
        MsiRecordSetStringW(record, field, W(escaped));
        HeapFree(GetProcessHeap(), 0, escaped);
        return;
    }
    // Short of memory: the start of the text, still as written.
    char16_t cut[kDataChars];
    EscapeFormattedText(view, cut, kDataChars);
    MsiRecordSetStringW(record, field, W(cut));
}

void LogText(MSIHANDLE install, const char16_t* text) {
    MsiHandle record(MsiCreateRecord(1));
    if (!record) return;
    MsiRecordSetStringW(record.Get(), 0, L"KEL: [1]");
    SetLiteralField(record.Get(), 1, text);
    MsiProcessMessage(install, kMessageLog, record.Get());
}

bool AskYesNo(MSIHANDLE install, const char16_t* question) {
    MsiHandle record(MsiCreateRecord(0));
    // Without a record MsiProcessMessage would answer 6 (invalid handle),
    // which must not be read as a yes.
    if (!record) return false;
    MsiRecordSetStringW(record.Get(), 0, W(question));
    return MsiProcessMessage(install, kMessageQuestion, record.Get()) == IDYES;
}

void ShowNotice(MSIHANDLE install, const char16_t* templateText, const char16_t* field1) {
    MsiHandle record(MsiCreateRecord(1));
    if (!record) return;
    MsiRecordSetStringW(record.Get(), 0, W(templateText));
    SetLiteralField(record.Get(), 1, field1);
    MsiProcessMessage(install, kMessageNotice, record.Get());
}

void ShowError(MSIHANDLE install, const char16_t* text) {
    MsiHandle record(MsiCreateRecord(0));
    if (!record) return;
    SetLiteralField(record.Get(), 0, text);
    MsiProcessMessage(install, kMessageError, record.Get());
}

}  // namespace kel
