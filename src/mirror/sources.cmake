kel_core(mirror/mirror_rules.cpp mirror/folder_tree_rules.cpp)
kel_shell(mirror/delete_folder_tree.cpp mirror/find_mirror.cpp mirror/rollback_mirror.cpp mirror/unpack_mirror.cpp)
