kel_core(services/service_wait.cpp services/setup_progress.cpp)
kel_shell(services/service_primitives.cpp services/service_actions.cpp services/main_service.cpp)
