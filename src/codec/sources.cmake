kel_core(codec/md5.cpp codec/base64.cpp codec/password.cpp)
kel_shell(codec/digest_file.cpp codec/ansi_text.cpp codec/password_actions.cpp)
