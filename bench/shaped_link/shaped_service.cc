#include "bench/shaped_link/shaped_service.h"

namespace bench {

std::unique_ptr<ShapedService> ShapedService::Start(const std::string& data_dir, std::string* error,
                                                    std::chrono::milliseconds one_way_delay) {
  std::unique_ptr<ShapedService> service(new ShapedService());
  service->delay_ = one_way_delay;
  std::string why;
  service->link_ = ShapedLink::Create(&why);
  if (!service->link_) {
    *error = "no shaped link: " + why;
    return nullptr;
  }
  service->server_ = std::make_unique<ServerProcess>(data_dir, ShapedLink::kServerAddress,
                                                     service->link_->server_namespace());
  if (!service->server_->ok()) {
    *error = "no server in the namespace: " + service->server_->error();
    return nullptr;
  }
  service->link_->Adopt(service->server_->pid());
  service->relay_ =
      DelayRelay::Start(service->link_->client_namespace(), ShapedLink::kServerAddress,
                        service->server_->port(), one_way_delay, &why);
  if (!service->relay_) {
    *error = "no relay: " + why;
    return nullptr;
  }
  service->link_->Adopt(service->relay_->pid());
  service->endpoint_ = {"127.0.0.1", service->relay_->port(), service->server_->ca_path(),
                        service->link_->client_namespace()};
  return service;
}

std::string ShapedService::Describe() const {
  return "shaped link: namespaces " + link_->client_namespace() + " and " +
         link_->server_namespace() + ", " + ShapedLink::kClientAddress + " <-> " +
         ShapedLink::kServerAddress + " over a veth, " + std::to_string(2 * delay_.count()) +
         " ms round trip through a relay at " + endpoint_.Domain();
}

}  // namespace bench
