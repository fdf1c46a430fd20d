kel_core(codec/md5.cpp codec/base64.cpp codec/password.cpp)
kel_shell(codec/digest_file.cpp codec/ansi_text.cpp codec/password_actions.cpp)
# The mirror check digests hundreds of MB: the compression is built for
# speed even where the DLL is built for size (a quarter faster on i686).
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/codec/md5.cpp PROPERTIES COMPILE_OPTIONS -O2)
