/*
 * Finds a node's area name as a view into its id, so nothing is copied and the view must not
 * outlive the id.
 */
#include "route/Node.h"

#include "route/NodeId.h"

namespace Router {

std::string_view Node::areaName() const {
    return areaNameOf(id);
}

} // namespace Router
