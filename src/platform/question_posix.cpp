// askQuestion without a screen: no question is shown, and the answer is no.
#include "platform/question.h"

namespace zentar::tk {

Reply askQuestion(void*, const std::string&, const std::string&) { return Reply::no; }

}  // namespace zentar::tk
