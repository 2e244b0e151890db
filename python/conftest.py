# Options of check_wheel_test.py (the package's own tests live in tests/).
def pytest_addoption(parser):
    parser.addoption("--wheel", help="a Linux x86-64 wheel of pellory-vantix that passes check_wheel.py")
