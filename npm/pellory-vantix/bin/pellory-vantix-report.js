#!/usr/bin/env node
'use strict';
// `npx -p pellory-vantix pellory-vantix-report`: prints the client checks of journals for this platform.
require('../lib/launch.cjs').launch('pellory_vantix_report');
