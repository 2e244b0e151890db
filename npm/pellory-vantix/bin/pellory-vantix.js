#!/usr/bin/env node
'use strict';
// `npx pellory-vantix`: starts the stub server for this platform.
require('../lib/launch.cjs').launch('pellory_vantix');
