//! Empty: see Cargo.toml. Never built on the platforms the atlas runs on.
#[cfg(windows)]
compile_error!("a stand-in for the windows crate (tests/interop/sdk_drivers/rust_rmcp/registry-gap): not for Windows builds");
