#include "runtime/running_account.h"

#include "runtime/handles.h"

namespace kel {

RunningAccount::RunningAccount() {
    KernelHandle token;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.Out()) &&
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Out())) {
        return;
    }
    DWORD size = 0;
    if (GetTokenInformation(token.Get(), TokenUser, user_, sizeof user_, &size)) {
        sid_ = reinterpret_cast<TOKEN_USER*>(user_)->User.Sid;
    }
}

}  // namespace kel
