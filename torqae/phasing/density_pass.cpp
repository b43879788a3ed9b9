// Density-modification passes of the phasing run - the run's request turned into a call of the map pass.
#include "torqae/phasing/density_pass.hpp"

#include "torqae/maps/map_coefficients.hpp"
#include "torqae/maps/modify_density.hpp"

namespace torqae {

MapPass density_modification_pass() {
  return [](TorqaeRun& run, const MapPassRequest& request, const std::function<void()>& analyse_sites) {
    MapPassSetting setting;
    setting.stage = request.stage;
    setting.n_refl = run.n_total;
    setting.halo_synthesis_flag = request.halo_synthesis_flag;
    setting.operators = run.cell.operators;
    setting.grid = run.grid;
    setting.net = run.net;
    setting.solvent = solvent_settings(run.switches);
    MapPassColumns columns = map_pass_columns(run.columns, request.amplitude, RealColumn::fom, RealColumn::phase,
                                              RealColumn::map_a, RealColumn::map_b);
    modify_density(setting, columns, run.maps, run.statistics, analyse_sites);
  };
}

}  // namespace torqae
