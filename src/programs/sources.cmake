kel_core(programs/program_run.cpp programs/argument_mask.cpp programs/program_path.cpp programs/module_load.cpp)
kel_shell(programs/process_host.cpp)
