// The local web service for tests and the demo: a site folder, /api/launcher, and test controls.
#pragma once
