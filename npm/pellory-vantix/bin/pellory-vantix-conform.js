#!/usr/bin/env node
'use strict';
// `npx pellory-vantix-conform -- node my-client.mjs`: runs a client program through every scenario, for this platform.
require('../lib/launch.cjs').launch('pellory_vantix_conform');
