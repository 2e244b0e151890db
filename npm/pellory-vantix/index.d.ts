/**
 * Absolute path of the `pellory_vantix` executable for the platform node runs
 * on, from the optional dependency `@pellory-vantix/<platform>-<arch>`. Pass it
 * to your transport as the command to start the server without the launcher.
 *
 * @throws Error when the platform has no package, or its package is not
 *   installed (optional dependencies omitted); the message says which.
 */
export declare function serverPath(): string;

/**
 * Absolute path of the `pellory_vantix_faults` executable for the platform
 * node runs on, from the same package as {@link serverPath}.
 *
 * @throws Error as {@link serverPath}, and when the installed release holds
 *   no such executable.
 */
export declare function faultsServerPath(): string;
