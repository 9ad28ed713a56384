// A game-server simulator answering the server queries over UDP, for tests and the demo.
#pragma once
