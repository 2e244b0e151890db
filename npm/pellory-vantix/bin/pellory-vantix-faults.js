#!/usr/bin/env node
'use strict';
// `npx -p pellory-vantix pellory-vantix-faults`: starts the fault-injecting stub server for this platform.
require('../lib/launch.cjs').launch('pellory_vantix_faults');
