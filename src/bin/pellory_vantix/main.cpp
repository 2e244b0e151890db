#include "server.h"

int main(int argc, char** argv) { vantix::server::run_server(argc, argv); }
